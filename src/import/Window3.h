#pragma once
// The import dialog with a screenshot well (automatic screenshots off).
#include "import/ImportDialog.h"
#include "platform/Windows.h"

class DropWell;

class Window3 : public ImportDialog, public SingleWindow<Window3> {
    Q_OBJECT
public:
    Window3();

    DropWell* ScreenDrop = nullptr;

    void ScreenDrop_DropObject(const QString& path);
    void ImportButton1_Action();
    void CancelButton1_Action();

    // The chosen screenshot picture file; empty until a picture is accepted.
    QString chosenPicture() const { return s; }

protected:
    // A contextual click on the background pops up the shared Edit menu.
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    QString s;
};
