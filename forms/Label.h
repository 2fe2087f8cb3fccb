#pragma once

#include "Control.h"

#include <string>
#include <string_view>

class QLabel;

namespace forms {

/** A caption that sizes itself to its text when it is painted. */
class Label : public Control {
    Q_OBJECT

public:
    explicit Label(QWidget* container);

    /** The caption as bytes; shown as UTF-8 with replacement marks where it is not. */
    const std::string& caption() const { return m_caption; }
    void setCaption(std::string_view caption);

protected:
    void syncWidget() override;

private:
    QLabel* m_label;
    std::string m_caption;
};

} // namespace forms
