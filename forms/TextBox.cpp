/*
 * Holds a box's text as bytes and its selection as members, with the line edit showing them.
 * Writes by the program change the members at once and leave the widget to a scheduled syncWidget,
 * while edits by the user come back through the line edit's signals. Until a selection set by the
 * program has reached the widget, m_selectionPending keeps the widget's own reports from
 * overwriting it. Setting the start clears the length, so the start has to be set first.
 */
#include "TextBox.h"

#include "RuntimeError.h"
#include "TextCodec.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <memory>

namespace forms {

TextBox::TextBox(QWidget* container)
    : Control(new QLineEdit(container))
    , m_edit(static_cast<QLineEdit*>(widget()))
{
    // A line edit cuts its text at 32,767 characters; paths may be longer and are shown whole.
    m_edit->setMaxLength(std::numeric_limits<int>::max());
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& typed) {
        // Text and selection are taken over before Change is raised, so its handler reads the new
        // state.
        m_text = textBytes(typed);
        readSelectionFromWidget();
        raise(m_change);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { raise(m_enter); });
    connect(m_edit, &QLineEdit::selectionChanged, this, &TextBox::readSelectionFromWidget);
    connect(m_edit, &QLineEdit::cursorPositionChanged, this, &TextBox::readSelectionFromWidget);
    scheduleSync();
}

void TextBox::setText(std::string text)
{
    // An equal text keeps the selection and raises no Change, which also ends the recursion when a
    // Change handler writes the same text back.
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    m_selStart = 0;
    m_selLength = 0;
    m_selectionPending = true;
    scheduleSync();
    raise(m_change);
}

int TextBox::length() const
{
    // Counts UTF-16 units of the decoded text, not bytes: "é" takes two bytes in UTF-8 but counts
    // as one.
    return static_cast<int>(displayText(m_text).size());
}

void TextBox::setSelStart(int start)
{
    if (start < 0) {
        throw RuntimeError(ErrorNumber::InvalidArgument, "Invalid selection start: " + std::to_string(start));
    }
    m_selStart = std::min(start, length());
    m_selLength = 0;
    m_selectionPending = true;
    scheduleSync();
}

void TextBox::setSelLength(int length)
{
    if (length < 0) {
        throw RuntimeError(ErrorNumber::InvalidArgument,
                           "Invalid selection length: " + std::to_string(length));
    }
    // With 10 characters and the start at 7, a length of 5 becomes min(5, 10 - 7) = 3.
    m_selLength = std::min(length, this->length() - m_selStart);
    m_selectionPending = true;
    scheduleSync();
}

void TextBox::readSelectionFromWidget()
{
    if (m_selectionPending) {
        return;
    }
    if (m_edit->hasSelectedText()) {
        m_selStart = m_edit->selectionStart();
        m_selLength = m_edit->selectionLength();
    } else {
        // Without a selection selectionStart() is -1, so the caret's position stands in.
        m_selStart = m_edit->cursorPosition();
        m_selLength = 0;
    }
}

void TextBox::copySelectedBytes()
{
    if (!m_edit->hasSelectedText()) {
        return;
    }
    const std::string selected = bytesShownAt(m_text, m_edit->selectionStart(), m_edit->selectionLength());
    auto data = std::make_unique<QMimeData>();
    const QByteArray bytes(selected.data(), static_cast<qsizetype>(selected.size()));
    data->setData(QStringLiteral("text/plain"), bytes);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), bytes);
    QGuiApplication::clipboard()->setMimeData(data.release());
}

bool TextBox::eventFilter(QObject* watched, QEvent* event)
{
    // A selection set before a key was typed takes effect before that key, however the events
    // come batched: select-all on entry then lets the first key typed replace the whole text.
    if (watched == m_edit && event->type() == QEvent::KeyPress && m_selectionPending) {
        syncWidget();
    }
    if (watched == m_edit) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
                copySelectedBytes();
                return true;
            }
            break;
        case QEvent::ContextMenu: {
            // The box's own menu, with its Copy copying the bytes.
            const std::unique_ptr<QMenu> menu(m_edit->createStandardContextMenu());
            if (auto* copy = menu->findChild<QAction*>(QStringLiteral("edit-copy"))) {
                // The menu's own Copy must be cut off first, or both copies would run on one
                // click.
                disconnect(copy, &QAction::triggered, nullptr, nullptr);
                connect(copy, &QAction::triggered, this, &TextBox::copySelectedBytes);
            }
            menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (m_refusesFiles && static_cast<QDropEvent*>(event)->mimeData()->hasUrls()) {
                event->ignore();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return Control::eventFilter(watched, event);
}

void TextBox::syncWidget()
{
    // Unblocked, setText and setSelection would signal back into readSelectionFromWidget.
    const QSignalBlocker blocker(m_edit);
    const QString shown = displayText(m_text);
    // Setting the text again would move the caret to the end and drop the undo history, so an
    // equal text is left alone.
    if (m_edit->text() != shown) {
        m_edit->setText(shown);
    }
    // The selection comes after the text, whose replacement moves the caret.
    if (m_selectionPending) {
        m_selectionPending = false;
        m_edit->setSelection(m_selStart, m_selLength);
    }
}

} // namespace forms
