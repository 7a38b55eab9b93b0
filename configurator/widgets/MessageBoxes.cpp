/*
 * Thin wrappers over modal QMessageBox dialogs, each titled with the application's display name
 * and placed over the active window. The Yes/No and three-button forms turn the clicked button
 * into a plain result.
 */
#include "MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace sintaro {
namespace {

QString title()
{
    return QApplication::applicationDisplayName();
}

void show(QMessageBox::Icon icon, const QString &text)
{
    // The box has only an OK button; exec() blocks until it is pressed or the box is closed.
    QMessageBox box(icon, title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void MessageBoxes::error(const QString &text)
{
    show(QMessageBox::Critical, text);
}

void MessageBoxes::warning(const QString &text)
{
    show(QMessageBox::Warning, text);
}

void MessageBoxes::information(const QString &text)
{
    show(QMessageBox::Information, text);
}

bool MessageBoxes::confirm(const QString &text)
{
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Yes is the default, so Enter confirms.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool MessageBoxes::confirmDefaultNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, title(), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::No);
    // Both Enter and Escape answer No here, so only an explicit Yes returns true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

UnsavedChoice MessageBoxes::askUnsaved(const QString &question, const QString &save, const QString &discard,
                                       const QString &goBack)
{
    QMessageBox box(QMessageBox::Question, title(), question, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *saveButton = box.addButton(save, QMessageBox::AcceptRole);
    QPushButton *discardButton = box.addButton(discard, QMessageBox::DestructiveRole);
    QPushButton *backButton = box.addButton(goBack, QMessageBox::RejectRole);
    box.setDefaultButton(saveButton);
    box.setEscapeButton(backButton);
    box.exec();
    // Buttons are matched by pointer; anything other than Save or Discard, Escape included, gives
    // GoBack.
    if (box.clickedButton() == saveButton)
        return UnsavedChoice::Save;
    if (box.clickedButton() == discardButton)
        return UnsavedChoice::Discard;
    return UnsavedChoice::GoBack;
}

} // namespace sintaro
