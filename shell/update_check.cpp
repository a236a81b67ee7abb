#include "shell/update_check.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <memory>

#include "platform/qt/http_fetch.h"
#include "shell/frame_settings.h"
#include "shell/ui_services.h"
#include "shell/version.h"

namespace {

using dlg::ControlKind;
using dlg::ControlRow;

constexpr dlg::ShadeFace kNoticeFace{4, 8, 10, 50, RGB(200, 240, 220)};
constexpr int kFirstShowCap = 4096;

// The template's texts, the buttons and the version label made when the notice opens.
constexpr ControlRow kNoticeRows[] = {
    {IDC_UPDATE_VERSION, ControlKind::Label, 20, 14, 410, 30,
     "Quillmere의 업데이트 메시지가 도착하였습니다."},
    {IDC_UPDATE_VERSION, ControlKind::Label, 20, 38, 410, 54,
     "지금 종료 후, Quillmere 설치사이트에 접속하시겠습니까"},
    {IDC_UPDATE_VERSION, ControlKind::Label, 20, 62, 410, 78, ""},  // the web host
    {IDC_UPDATE_VERSION, ControlKind::Label, 150, 146, 200, 161, "신버전"},
    {IDC_UPDATE_OK, ControlKind::ShadeButton, 135, 102, 195, 122, "확 인", "", dlg::kStyleNone,
     dlg::FontRole::Dialog, kNoticeFace},
    {IDC_UPDATE_CANCEL, ControlKind::ShadeButton, 215, 102, 275, 122, "취 소", "", dlg::kStyleNone,
     dlg::FontRole::Dialog, kNoticeFace},
    {IDC_UPDATE_VERSION, ControlKind::Label, 205, 146, 305, 161, ""},
};
constexpr int kHostRow = 2;
constexpr int kVersionRow = 6;

}  // namespace

int ParseLeadingVersionNumber(std::string_view text) {
    std::size_t i = 0;
    auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size() && space(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min(v * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

QString UpdateVersionLabel(int versionCode) {
    const int v = versionCode / 100;
    return QStringLiteral(" %1.%2").arg(v / 100).arg(std::abs(v % 100), 2, 10, QLatin1Char('0'));
}

// ---- the agent ------------------------------------------------------------------------------------

int CUpdateAgent::GetFileVersionCode() {
    return kVersionCode;
}

int CUpdateAgent::FetchLatestVersion(const QString& webRoot, int current, int& latest) {
    const QUrl url(webRoot + QLatin1String(kUpdateFileName), QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative()) return kUpdateNotOpened;
    HttpGetOptions options;
    options.userAgent = QLatin1String(kUpdateAgentName);
    options.maxBodyBytes = kUpdateMaxBytes;
    options.timeoutMs = kUpdateTimeoutMs;
    const HttpGetResult answer = m_fetch.Get(url, options);
    // An error page is no version file.
    if (!answer.opened || answer.status != 200) return kUpdateNotOpened;
    if (answer.body.isEmpty()) return kUpdateNothingRead;
    const long long number = ParseLeadingVersionNumber(
        std::string_view(answer.body.constData(), static_cast<std::size_t>(answer.body.size())));
    latest = static_cast<int>(std::clamp<long long>(number * 100, INT_MIN, INT_MAX));
    return current < latest ? kUpdateNewer : kUpdateNotNewer;
}

// ---- the notice -----------------------------------------------------------------------------------

CDlg_UpdateCheck::CDlg_UpdateCheck(int current, int latest, const QString& webRoot, QWidget* parent)
    : QDialog(parent), m_nCurrent(current), m_nLatest(latest), m_strHost(QUrl(webRoot).host()) {}

void CDlg_UpdateCheck::OnInitDialog() {
    if (m_controls.size() != 0) return;
    setFixedSize(dlg::DialogUnitsToPixelsX(285), dlg::DialogUnitsToPixelsY(124));
    m_controls = dlg::BuildControls(this, kNoticeRows);
    const std::vector<QWidget*> labels = m_controls.controls(IDC_UPDATE_VERSION);
    if (auto* host = qobject_cast<QLabel*>(labels.size() > 3 ? labels[kHostRow] : nullptr))
        host->setText(m_strHost);
    if (auto* version = qobject_cast<QLabel*>(labels.size() > 4 ? labels.back() : nullptr)) {
        QFont font(QStringLiteral("굴림"));
        font.setPixelSize(12);
        font.setFixedPitch(true);
        version->setFont(font);
        version->setText(UpdateVersionLabel(m_nLatest));
    }
    static_assert(kVersionRow == std::size(kNoticeRows) - 1);
    if (auto* ok = m_controls.get<QPushButton>(IDC_UPDATE_OK))
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    if (auto* cancel = m_controls.get<QPushButton>(IDC_UPDATE_CANCEL))
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString CDlg_UpdateCheck::VersionText() const {
    const std::vector<QWidget*> labels = m_controls.controls(IDC_UPDATE_VERSION);
    const auto* l = labels.empty() ? nullptr : qobject_cast<const QLabel*>(labels.back());
    return l ? l->text() : QString();
}

// ---- at start -------------------------------------------------------------------------------------

bool CheckForUpdateAtStartup(const UpdateCheckContext& context, int& version) {
    version = CUpdateAgent::GetFileVersionCode();
    if (context.webRoot.isEmpty()) return true;
    // The flag is read where the settings write it.
    QFile file(context.configDir + QLatin1Char('/') + QLatin1String(kFirstShowFileName));
    if (!file.open(QIODevice::ReadOnly)) return true;
    const QByteArray bytes = file.read(kFirstShowCap);
    FirstShowFlags flags;
    if (!ParseFirstShow(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), flags) ||
        flags.updateCheck == 0)
        return true;

    std::unique_ptr<QtHttpFetch> own;
    HttpFetch* fetch = context.fetch;
    if (!fetch) {
        own = std::make_unique<QtHttpFetch>();
        fetch = own.get();
    }
    CUpdateAgent agent(*fetch);
    int latest = 0;
    if (agent.FetchLatestVersion(context.webRoot, version, latest) != kUpdateNewer) return true;
    CDlg_UpdateCheck notice(version, latest, context.webRoot);
    notice.OnInitDialog();
    if (context.ui.RunModal(notice) != QDialog::Accepted) return true;
    // Only the configured root is opened, never an address from the answer.
    context.ui.OpenUrl(context.webRoot);
    return false;
}

// ---- the web pages --------------------------------------------------------------------------------

int CDlg_GoWeb::DoModal() {
    if (!m_strUrl.isEmpty()) m_ui.OpenUrl(m_strUrl);
    return QDialog::Accepted;
}

int CDlg_URL_2::DoModal() {
    if (!m_strUrl.isEmpty()) m_ui.OpenUrl(m_strUrl);
    return QDialog::Accepted;
}
