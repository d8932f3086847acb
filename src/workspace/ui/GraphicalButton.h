#pragma once
// The tall "Check IN" / "Check OUT" buttons: an outlined triangle above the
// caption, pointing toward the side the button works on.

#include <QPushButton>

namespace kvr {

class GraphicalButton : public QPushButton {
    Q_OBJECT
public:
    enum class Pointing { Left, Right };

    GraphicalButton(const QString& caption, Pointing pointing, QWidget* parent = nullptr);
    Pointing pointing() const { return m_pointing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Pointing m_pointing;
};

}  // namespace kvr
