#include "mainwindow/Window1.h"

void Window1::setupServices() {}
void Window1::QCaptureButton1_Action() {}
bool Window1::_FileNew_Action() { return false; }
bool Window1::_FileImport_Action() { return false; }
bool Window1::_OpenURLMovie_Action() { return false; }
bool Window1::_OpenURLOpen1_Action() { return false; }
bool Window1::_OpenURLOpen2_Action() { return false; }
bool Window1::_OpenURLOpen3_Action() { return false; }
bool Window1::_OpenURLOpen4_Action() { return false; }
bool Window1::_OpenURLOpen5_Action() { return false; }
bool Window1::_HelpAbout_Action() { return false; }
bool Window1::_HelpCheckUpdate_Action() { return false; }
bool Window1::_HelpDownload_Action() { return false; }
bool Window1::_HelpPrefs_Action() { return false; }
bool Window1::_HelpWeb_Action() { return false; }
bool Window1::_HelpGuide_Action() { return false; }
bool Window1::_HelpHistory_Action() { return false; }
bool Window1::_HelpMail_Action() { return false; }
bool Window1::_HelpSupport_Action() { return false; }
