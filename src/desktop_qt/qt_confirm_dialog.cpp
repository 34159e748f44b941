#include "desktop_qt/qt_confirm_dialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include "desktop_qt/bring_to_front.h"

namespace quillory {

bool QtConfirmDialog::confirm(const ConfirmRequest& request) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(request.title),
                    QString::fromStdString(request.message));
    box.setTextFormat(Qt::PlainText);
    QPushButton* accept = box.addButton(QString::fromStdString(request.accept_button), QMessageBox::AcceptRole);
    QPushButton* reject = box.addButton(QString::fromStdString(request.reject_button), QMessageBox::RejectRole);
    box.setDefaultButton(accept);
    box.setEscapeButton(reject);
    bring_application_to_front();
    box.exec();
    return box.clickedButton() == accept;
}

}  // namespace quillory
