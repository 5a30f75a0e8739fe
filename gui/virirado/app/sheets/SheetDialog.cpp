/*
 * Base of the window's sheets. reject and closeEvent hand every close to the subclass's backOut,
 * or to the window, until closeFromHost sets m_closing; after that, both pass through to QDialog.
 * standard builds one maker per sheet kind.
 */
#include "SheetDialog.hpp"

#include <QCloseEvent>

#include "Announcer.hpp"
#include "CheckFirstSheet.hpp"
#include "ConfirmSheet.hpp"
#include "QuickDeleteFirstSheet.hpp"

namespace virirado {

SheetDialog::SheetDialog(AreaContext context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Virirado"));
}

void SheetDialog::reject() {
    if (m_closing) {
        QDialog::reject();
        return;
    }
    // Escape before the host's close calls backOut only; the dialog itself stays open here.
    backOut();
}

void SheetDialog::closeFromHost() {
    m_closing = true;
    QDialog::reject();
    // The sheet is deleted once control returns to the event loop.
    deleteLater();
}

void SheetDialog::enterFocus() {
    if (QWidget* first = firstFocus()) first->setFocus();
}

void SheetDialog::closeEvent(QCloseEvent* event) {
    if (m_closing) {
        QDialog::closeEvent(event);
        return;
    }
    // Ignored, so the window manager's close never closes the sheet by itself.
    event->ignore();
    if (m_context.actions.answerSheetClose() == SheetCloseAnswer::closeWindow) {
        emit windowCloseAsked();
        return;
    }
    backOut();
}

void SheetDialog::tellReader(const QString& words) {
    // Without a parent, the sheet announces from itself.
    announce(parentWidget() != nullptr ? parentWidget()->window() : this, words);
}

SheetMakers SheetMakers::standard() {
    SheetMakers m;
    m.confirm = [](AreaContext c, QWidget* parent) -> SheetDialog* {
        return new ConfirmSheet(c, parent);
    };
    m.checkFirst = [](AreaContext c, QWidget* parent) -> SheetDialog* {
        return new CheckFirstSheet(c, parent);
    };
    m.quickDeleteFirst = [](AreaContext c, QWidget* parent) -> SheetDialog* {
        return new QuickDeleteFirstSheet(c, parent);
    };
    return m;
}

}  // namespace virirado
