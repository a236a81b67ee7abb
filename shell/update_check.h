// The update check at start: asks the maker's web server for the latest version and, when it is newer,
// offers to end the program and open the maker's page in the system browser. Also the two web-page
// commands, which open their addresses in the system browser.
#pragma once
#include <QDialog>
#include <QString>
#include <string_view>

#include "panels/dialog_builder.h"

class HttpFetch;
class UiServices;

inline constexpr int IDD_UPDATE_CHECK = 2593;
inline constexpr int IDC_UPDATE_OK = 5161;
inline constexpr int IDC_UPDATE_CANCEL = 5162;
inline constexpr int IDC_UPDATE_VERSION = 5000;
inline constexpr const char* kUpdateFileName = "quillmere_update.txt";
inline constexpr const char* kUpdateAgentName = "AutoUpdateAgent";
inline constexpr int kUpdateTimeoutMs = 5000;
inline constexpr int kUpdateMaxBytes = 4095;

// FetchLatestVersion's answers.
enum UpdateStatus {
    kUpdateNewer = 0,
    kUpdateReadFailed = 1,
    kUpdateNotOpened = 2,  // no answer, or an answer other than 200
    kUpdateNothingRead = 3,
    kUpdateNotNewer = 6,
};

// The leading decimal number of the update file's text as the C runtime reads it (white space, an
// optional sign, digits; 0 without digits), kept inside int.
int ParseLeadingVersionNumber(std::string_view text);
// " %d.%02d" of a version code's hundreds: 37100 gives " 3.71", 40500 " 4.05".
QString UpdateVersionLabel(int versionCode);

class CUpdateAgent {
  public:
    explicit CUpdateAgent(HttpFetch& fetch) : m_fetch(fetch) {}
    // Reads webRoot + "quillmere_update.txt" (at most 4,095 bytes); `latest` receives the number read
    // times 100. kUpdateNewer when current < latest, else kUpdateNotNewer; the failures as their codes.
    int FetchLatestVersion(const QString& webRoot, int current, int& latest);
    // The version code of this program (compiled in).
    static int GetFileVersionCode();

  private:
    HttpFetch& m_fetch;
};

class CDlg_UpdateCheck : public QDialog {
    Q_OBJECT
  public:
    CDlg_UpdateCheck(int current, int latest, const QString& webRoot, QWidget* parent = nullptr);
    void OnInitDialog();
    QWidget* Control(int id) const { return m_controls.control(id); }
    QString VersionText() const;

    int m_nCurrent;
    int m_nLatest;

  private:
    QString m_strHost;
    dlg::ControlSet m_controls;
};

// What the check at start needs: where "FirstShow.ini" lies, the web root (empty: no check), the
// user services for the notice and the browser, and the HTTP fetch (null: the network's own).
struct UpdateCheckContext {
    UiServices& ui;
    QString configDir;
    QString webRoot;
    HttpFetch* fetch = nullptr;
};

// Runs the check when there is a web root and "FirstShow.ini" holds a non-zero update flag. `version`
// receives the program's version code in every case. False means the user chose to go to the download
// page (the web root was opened): the program is to end now.
bool CheckForUpdateAtStartup(const UpdateCheckContext& context, int& version);

// The maker's web site and the codec page: the system browser on their addresses (no page inside the
// program).
class CDlg_GoWeb {
  public:
    CDlg_GoWeb(UiServices& ui, QString address) : m_ui(ui), m_strUrl(std::move(address)) {}
    // Opens the address (nothing for an empty one); the result is OK.
    int DoModal();
    QString m_strTitle;

  private:
    UiServices& m_ui;
    QString m_strUrl;
};

class CDlg_URL_2 {
  public:
    CDlg_URL_2(UiServices& ui, QString address) : m_ui(ui), m_strUrl(std::move(address)) {}
    int DoModal();

  private:
    UiServices& m_ui;
    QString m_strUrl;
};
