// The confirmation's field for the typed code: a rounded field drawn as the
// search field is, a 1-point edge at rest and the keyboard's ring when Tab
// brings the keys. Its text keeps clear of the ring.
#pragma once

#include <QLineEdit>

namespace virirado {

class CodeField : public QLineEdit {
    Q_OBJECT
public:
    explicit CodeField(QWidget* parent = nullptr);

    void setDark(bool dark);
    // The field's own box, where its fill and edge are drawn.
    QRectF fieldBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_dark = false;
};

}  // namespace virirado
