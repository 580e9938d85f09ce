#pragma once
// The About window: the application icon, title and version, the maker's name and a link to the
// maker's web site. Modal over the main window; "Close" is its only way out.
#include "platform/Windows.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The maker's addresses, used by the About window and the main window's Help items.
namespace maker {
inline constexpr const char* kWebSite = "http://www.quonbury.example/";
inline constexpr const char* kProductPage = "http://www.quonbury.example/redizovad/eng/vistrelle.php";
inline constexpr const char* kHistoryPage = "http://www.quonbury.example/redizovad/eng/vistrelle.php#history";
inline constexpr const char* kGuidePage = "http://www.quonbury.example/redizovad/eng/vistrelle/usersguide.php";
inline constexpr const char* kSupportForum = "http://forum.quonbury.example/index.php/board,20.0.html";
inline constexpr const char* kSupportMail = "support@quonbury.example";
inline constexpr const char* kUpdatePage = "https://www.quonbury.example/redizovad/vistrelle/version.txt";
} // namespace maker

class AboutWindow : public QWidget, public SingleWindow<AboutWindow> {
    Q_OBJECT
public:
    AboutWindow();
    void eventOpen();

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Canvas1 = nullptr;
    QLabel* StaticText0 = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QPushButton* CloseAbout = nullptr;

    bool StaticText3_MouseDown(int x, int y);
    void StaticText3_Open();
    void StaticText3_MouseEnter();
    void StaticText3_MouseExit();
    void CloseAbout_Action();
    Q_INVOKABLE void Event_EnableMenuItems();

    // A picture with its mask drawn in (white transparent, black opaque); the picture alone when
    // the mask is missing or of another size.
    static QPixmap maskedPicture(const QString& picture, const QString& mask);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
