#include "GioApplications.h"

#include <QFile>

#include <memory>
#include <optional>
#include <unordered_set>

// GLib's headers use "signals" as a name, which Qt's keywords would turn into an access specifier;
// this file is built with QT_NO_KEYWORDS.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace gio_applications {

namespace {

/** Frees a GLib object when it goes. */
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, Unref>;

/** Frees what GLib allocated with g_free when it goes. */
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};

/** The icon as Qt shows it: from the icon theme by name, or from its file. */
QIcon qtIcon(GIcon* icon)
{
    if (icon == nullptr) {
        return {};
    }
    if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        for (const gchar* const* name = names; name != nullptr && *name != nullptr; ++name) {
            if (QIcon::hasThemeIcon(QString::fromUtf8(*name))) {
                return QIcon::fromTheme(QString::fromUtf8(*name));
            }
        }
        return {};
    }
    if (G_IS_FILE_ICON(icon)) {
        const std::unique_ptr<char, Free> path(g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))));
        if (path) {
            return QIcon(QFile::decodeName(path.get()));
        }
    }
    return {};
}

} // namespace

std::vector<Desktop::Application> applicationsFor(const std::string& path,
                                                  const Desktop::FirstBytes& firstBytes)
{
    // A found folder's programs are those for folders: its name may look like a file's.
    const bool isFolder = path.size() > 1 && path.back() == '/';
    gboolean uncertain = FALSE;
    std::unique_ptr<char, Free> type(isFolder ? g_content_type_from_mime_type("inode/directory")
                                              : g_content_type_guess(path.c_str(), nullptr, 0, &uncertain));
    if (uncertain != FALSE) {
        if (const std::optional<std::string> bytes = firstBytes()) {
            // An empty file is taken for a new text file, as GIO takes it when it looks at files.
            type.reset(bytes->empty() ? g_content_type_from_mime_type("text/plain")
                                      : g_content_type_guess(path.c_str(),
                                                             reinterpret_cast<const guchar*>(bytes->data()),
                                                             bytes->size(), nullptr));
        }
    }
    if (!type) {
        return {};
    }
    std::vector<Desktop::Application> applications;
    std::unordered_set<std::string> listed;
    const auto add = [&](GAppInfo* info, bool isDefault) {
        const char* id = g_app_info_get_id(info);
        // Only a program with a desktop entry can be found again when it is chosen; one that the
        // desktop's menus hide (NoDisplay, or not for this desktop) is left out as they leave it out.
        if (id == nullptr || g_app_info_should_show(info) == FALSE || !listed.insert(id).second) {
            return;
        }
        applications.push_back(
            {id, QString::fromUtf8(g_app_info_get_name(info)), qtIcon(g_app_info_get_icon(info)), isDefault});
    };
    if (const Ref<GAppInfo> preferred{g_app_info_get_default_for_type(type.get(), FALSE)}) {
        add(preferred.get(), true);
    }
    GList* all = g_app_info_get_all_for_type(type.get());
    for (GList* item = all; item != nullptr; item = item->next) {
        add(G_APP_INFO(item->data), false);
    }
    g_list_free_full(all, g_object_unref);
    return applications;
}

bool openWith(const std::string& applicationId, const std::vector<std::string>& paths, std::string& whyNot)
{
    const Ref<GDesktopAppInfo> application{g_desktop_app_info_new(applicationId.c_str())};
    if (!application) {
        whyNot = "Its desktop entry " + applicationId + ", or the program it names, is not there any more.";
        return false;
    }
    GList* files = nullptr;
    for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
        files = g_list_prepend(files, g_file_new_for_path(path->c_str()));
    }
    GError* error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(application.get()), files, nullptr, &error) != FALSE;
    g_list_free_full(files, g_object_unref);
    if (error != nullptr) {
        whyNot = error->message;
        g_error_free(error);
    } else if (!launched) {
        whyNot = "It could not be started.";
    }
    return launched;
}

} // namespace gio_applications
