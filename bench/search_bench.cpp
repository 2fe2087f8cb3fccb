// search_bench: runs a search through the real window, offscreen unless QT_QPA_PLATFORM says
// otherwise, and prints what it found, so that its results and speed can be set beside those of
// other tools on the same tree.
//
//   search_bench --folder DIR [--pattern PAT] [--hidden] [--null] [--repeat N]
//                [--stop-after SECONDS] [--window-figures] [--sort] [--show-only]
//
// It opens DIR in the folder list, pastes PAT (default "*.*") into the pattern box, ticks Hidden
// if asked, clicks Search and waits until the window is idle again; --repeat N searches N times.
// Standard output gets every entry of the result list of the last search, in order, as raw bytes,
// one a line or each followed by a NUL byte with --null. Standard error ends with one line:
// results=N folders=M seconds=S window_cpu_s=C peak_rss_mb=R, S being the median time from click to
// idle and C the median processor time the window's thread took in it.
// --stop-after clicks Stop that long after each Search and adds stop_ms=T to the line: the median
// time from the click on Stop to the idle window, over the runs that were still searching then.
// --window-figures adds idle_rss_mb=I, the memory in use before the first search, and repaints_per_s=P, how
// often a search repainted the count with a new number. --sort then sorts the results of the last search by
// each key in turn through the result list's menu, --repeat times each from the order found, and adds
// sort_KEY_s=T for each: the median time from the choice to the list shown in that order.
// --show-only first shows only the results of at least 1 MB through the result list's menu, then all, and
// adds show_1mb_first_s=T (the first, which asks every file for its size), show_1mb_s=T (the median of
// --repeat more, with the sizes kept) and show_documents_s=T (the median of as many by kind, by name).

#include "engine/EngineThread.h"
#include "forms/MessageBox.h"
#include "forms/RuntimeError.h"
#include "window/SystemForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string folder;
    std::string pattern = "*.*";
    bool hidden = false;
    bool null = false;
    int repeat = 1;
    double stopAfter = -1;
    bool windowFigures = false;
    bool sort = false;
    bool showOnly = false;
};

constexpr const char* usage = "usage: search_bench --folder DIR [--pattern PAT] [--hidden] [--null] "
                              "[--repeat N] [--stop-after SECONDS] "
                              "[--window-figures] [--sort] [--show-only]";

std::optional<Options> parseArguments(int argc, char* argv[])
{
    Options options;
    bool haveFolder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--folder" && hasValue) {
            options.folder = argv[++i];
            haveFolder = true;
        } else if (argument == "--pattern" && hasValue) {
            options.pattern = argv[++i];
        } else if (argument == "--hidden") {
            options.hidden = true;
        } else if (argument == "--null") {
            options.null = true;
        } else if (argument == "--repeat" && hasValue) {
            char* end = nullptr;
            const long repeat = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || repeat < 1 || repeat > 1000) {
                return std::nullopt;
            }
            options.repeat = static_cast<int>(repeat);
        } else if (argument == "--stop-after" && hasValue) {
            char* end = nullptr;
            options.stopAfter = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.stopAfter >= 0 && options.stopAfter < 3600)) {
                return std::nullopt;
            }
        } else if (argument == "--window-figures") {
            options.windowFigures = true;
        } else if (argument == "--sort") {
            options.sort = true;
        } else if (argument == "--show-only") {
            options.showOnly = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveFolder) {
        return std::nullopt;
    }
    return options;
}

// Puts text into a widget in one go, as a paste or an input method does: a long pattern costs one
// edit, not one for each of its characters.
void paste(QWidget* box, const QString& text)
{
    box->setFocus();
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(box, &selectAll);
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(box, &erase);
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box, &commit);
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Counts the repaints of a label that show a caption other than the one painted before.
class RepaintCounter : public QObject {
public:
    explicit RepaintCounter(QLabel* label)
        : m_label(label)
    {
        label->installEventFilter(this);
    }

    long changes() const { return m_changes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_label && event->type() == QEvent::Paint && m_label->text() != m_lastPainted) {
            m_lastPainted = m_label->text();
            ++m_changes;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel* m_label;
    QString m_lastPainted;
    long m_changes = 0;
};

double currentRssMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakRssMegabytes()
{
    rusage resources{};
    getrusage(RUSAGE_SELF, &resources);
    return static_cast<double>(resources.ru_maxrss) / 1024.0;
}

// The processor time this thread, the window's, has taken so far: what the walk costs it, whatever
// else the machine runs meanwhile.
double windowThreadCpuSeconds()
{
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    // As the program does, before any thread starts.
    engine::limitAllocatorArenas();
    const std::optional<Options> options = parseArguments(argc, argv);
    if (!options) {
        std::cerr << usage << '\n';
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    forms::MessageBox::answerAutomatically();

    std::error_code error;
    const std::string folder = std::filesystem::absolute(options->folder, error).lexically_normal().string();
    SystemForm window(SystemForm::currentDirectory());
    Form1& form = window.form();
    window.showAsAsked(CommandLine::StartRequest{});
    QApplication::processEvents();
    try {
        form.dirList.setPath(folder);
    } catch (const forms::RuntimeError& failure) {
        std::cerr << "search_bench: " << failure.description() << '\n' << usage << '\n';
        return 2;
    }

    auto* patternBox = form.findChild<QLineEdit*>(QStringLiteral("txtSearchSpec"));
    paste(patternBox, QString::fromStdString(options->pattern));
    if (patternBox->text().toStdString() != options->pattern) {
        std::cerr << "search_bench: the pattern box did not take the pattern\n";
        return 2;
    }
    if (options->hidden) {
        form.findChild<QCheckBox*>(QStringLiteral("chkHidden"))->click();
    }
    auto* search = form.findChild<QPushButton*>(QStringLiteral("cmdSearch"));
    auto* stop = form.findChild<QPushButton*>(QStringLiteral("cmdStop"));
    const double idleRss = currentRssMegabytes();
    RepaintCounter countRepaints(form.findChild<QLabel*>(QStringLiteral("lblCount")));
    std::vector<double> seconds;
    std::vector<double> windowCpuSeconds;
    std::vector<double> stopMilliseconds;
    using Clock = std::chrono::steady_clock;
    QTimer stopTimer;
    stopTimer.setSingleShot(true);
    // Precise, and the time Stop was really pressed is kept: a coarse timer may fire well after
    // its moment, which a time measured from the moment would count against Stop.
    stopTimer.setTimerType(Qt::PreciseTimer);
    Clock::time_point stopPressed;
    QObject::connect(&stopTimer, &QTimer::timeout, stop, [&stopPressed, stop] {
        stopPressed = Clock::now();
        stop->click();
    });
    for (int run = 0; run < options->repeat; ++run) {
        // A stopped search leaves the folder list where it stopped; each run starts from the folder.
        form.dirList.setPath(folder);
        if (options->stopAfter >= 0) {
            const auto delay = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(options->stopAfter));
            // Runs at the first pump of the walk after the moment has come, as a user's click would.
            stopPressed = Clock::time_point();
            stopTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(delay));
        }
        const double cpuAtClick = windowThreadCpuSeconds();
        const auto clicked = Clock::now();
        search->click();
        QApplication::processEvents();
        const auto idle = Clock::now();
        seconds.push_back(std::chrono::duration<double>(idle - clicked).count());
        windowCpuSeconds.push_back(windowThreadCpuSeconds() - cpuAtClick);
        stopTimer.stop();
        // A search that ended before Stop was clicked tells nothing of Stop.
        if (options->stopAfter >= 0 && stopPressed != Clock::time_point()) {
            stopMilliseconds.push_back(std::chrono::duration<double, std::milli>(idle - stopPressed).count());
        }
    }

    // The results go out in large writes, gathered here: a call into stdio per piece costs more.
    constexpr std::size_t writeBytes = std::size_t{1} << 20;
    std::string pending;
    pending.reserve(writeBytes + 4096);
    const char separator = options->null ? '\0' : '\n';
    const int results = form.lstFoundFiles.listCount();
    for (int i = 0; i < results; ++i) {
        const forms::StoredEntry entry = form.lstFoundFiles.entry(i);
        pending.append(entry.head).append(entry.tail).push_back(separator);
        if (pending.size() >= writeBytes || i + 1 == results) {
            std::fwrite(pending.data(), 1, pending.size(), stdout);
            pending.clear();
        }
    }
    std::fflush(stdout);

    const auto actionNamed = [&](const char* name) {
        return form.findChild<QAction*>(QString::fromLatin1(name));
    };
    std::string showFigures;
    if (options->showOnly) {
        // The time from the choice to the list shown narrowed, from the whole list.
        const auto showOnly = [&](const char* choice) {
            actionNamed("actionShowAll")->trigger();
            QApplication::processEvents();
            const auto chosen = Clock::now();
            actionNamed(choice)->trigger();
            QApplication::processEvents();
            const double taken = std::chrono::duration<double>(Clock::now() - chosen).count();
            actionNamed(choice)->trigger();
            QApplication::processEvents();
            return taken;
        };
        const double first = showOnly("actionShowAtLeast1MB");
        std::vector<double> bySize;
        std::vector<double> byKind;
        for (int run = 0; run < options->repeat; ++run) {
            bySize.push_back(showOnly("actionShowAtLeast1MB"));
            byKind.push_back(showOnly("actionShowDocuments"));
        }
        char figures[128];
        std::snprintf(figures, sizeof figures, " show_1mb_first_s=%.3f show_1mb_s=%.3f show_documents_s=%.3f",
                      first, medianOf(bySize), medianOf(byKind));
        showFigures = figures;
    }

    std::string sortFigures;
    if (options->sort) {
        for (const char* key : {"Name", "Folder", "Extension", "Size", "Modified"}) {
            QAction* sortBy = actionNamed((std::string("actionSort") + key).c_str());
            std::vector<double> sortSeconds;
            for (int run = 0; run < options->repeat; ++run) {
                actionNamed("actionSortWalk")->trigger();
                QApplication::processEvents();
                const auto chosen = Clock::now();
                sortBy->trigger();
                QApplication::processEvents();
                sortSeconds.push_back(std::chrono::duration<double>(Clock::now() - chosen).count());
            }
            char figure[64];
            std::snprintf(figure, sizeof figure, " sort_%s_s=%.3f", QByteArray(key).toLower().constData(),
                          medianOf(sortSeconds));
            sortFigures += figure;
        }
    }

    for (const std::string& message : forms::MessageBox::takeShown()) {
        std::cerr << "search_bench: message: " << message << '\n';
    }
    std::fprintf(stderr, "results=%d folders=%lld seconds=%.3f window_cpu_s=%.3f peak_rss_mb=%.1f", results,
                 static_cast<long long>(form.foldersEntered()), medianOf(seconds), medianOf(windowCpuSeconds),
                 peakRssMegabytes());
    if (!stopMilliseconds.empty()) {
        std::fprintf(stderr, " stop_ms=%.1f", medianOf(stopMilliseconds));
    }
    if (options->windowFigures) {
        double searching = 0;
        for (const double run : seconds) {
            searching += run;
        }
        std::fprintf(stderr, " idle_rss_mb=%.1f repaints_per_s=%.1f", idleRss,
                     searching > 0 ? static_cast<double>(countRepaints.changes()) / searching : 0.0);
    }
    std::fputs(showFigures.c_str(), stderr);
    std::fputs(sortFigures.c_str(), stderr);
    std::fputc('\n', stderr);
    return 0;
}
