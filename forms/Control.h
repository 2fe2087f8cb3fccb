#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace forms {

/** A handler of one event of a control; it runs under its own error rule. */
using EventHandler = std::function<void()>;

/**
 * Base of the window's controls. A control keeps its own state; writes only record it, and the
 * widget is brought up to date when the event loop next runs, so that a control written many
 * times between two repaints costs one update.
 */
class Control : public QObject {
    Q_OBJECT

public:
    ~Control() override;

    /** Whether the control is shown; a hidden control's widget is not refreshed. */
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    /** The widget that shows the control; null for a control that is never shown. */
    QWidget* widget() const { return m_widget; }

    /** Places the widget inside its container; the rectangle is in twips. */
    void setGeometryTwips(int left, int top, int width, int height);
    void setFont(const QFont& font);

    /** Whether the control's widget has the keyboard focus. */
    bool hasFocus() const;
    /**
     * Gives the control's widget the keyboard focus at once, as a program does (no select-all on
     * entry), showing it first if the control was made visible since its last sync.
     */
    void setFocus();

    void setGotFocusHandler(EventHandler handler) { m_gotFocus = std::move(handler); }
    void setLostFocusHandler(EventHandler handler) { m_lostFocus = std::move(handler); }

protected:
    /** Takes a widget owned by its Qt parent; null makes a control without a widget. */
    explicit Control(QWidget* widget);

    /** Asks for the widget to be brought up to date when the event loop next runs. */
    void scheduleSync();
    /** Brings the widget up to date with the control's state; runs only while it is visible. */
    virtual void syncWidget() {}

    static void raise(const EventHandler& handler);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Q_INVOKABLE void syncNow();

    QPointer<QWidget> m_widget;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_syncPending = false;
    bool m_contentStale = false;
    EventHandler m_gotFocus;
    EventHandler m_lostFocus;
};

} // namespace forms
