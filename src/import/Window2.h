#pragma once
// The import dialog for automatic screenshots: the frame is already grabbed when it opens.
#include "import/ImportDialog.h"
#include "platform/Windows.h"

class Window2 : public ImportDialog, public SingleWindow<Window2> {
    Q_OBJECT
public:
    Window2();

    QLineEdit* ScreenFileField = nullptr;   // the grabbed picture's name without extension

    // The picture this import's grab made: the only file Cancel may delete.
    QString madePicture;

    void ImportButton1_Action();
    void CancelButton1_Action();
    static QString GetExtension(const QString& file);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
