/*
 * Judges the LibreOffice installation purely by looking for files under the program folder fixed
 * at build time. Nothing is started or remembered, so each call sees the disk as it is then. The
 * caller's reason is written only on failure and keeps its old content otherwise.
 */
#include "engine/office/legacysupport.h"

#include <QFileInfo>

QString legacyDocumentSupportMissing()
{
    return QStringLiteral("处理 .doc 文档需要 LibreOffice（Writer），但本机没有安装。请安装后重试，例如："
                          "sudo apt-get install --no-install-recommends libreoffice-writer-nogui。"
                          ".docx 文档不受影响。");
}

bool legacyDocumentSupportAvailable(QString *whyNot)
{
    // soffice.bin starts the office; the Writer library is what loads Word documents.
    const QString program = QStringLiteral(VELQOR_OFFICE_PROGRAM_DIR);
    // fundamentalrc counts too, because the UNO bootstrap in OfficeInstance is pointed at it by
    // default.
    const bool present = QFileInfo(program + QStringLiteral("/soffice.bin")).isExecutable()
                         && QFileInfo::exists(program + QStringLiteral("/libswlo.so"))
                         && QFileInfo::exists(program + QStringLiteral("/fundamentalrc"));
    if (!present && whyNot)
        *whyNot = legacyDocumentSupportMissing();
    return present;
}

bool officeShowsComments(QString *whyNot)
{
    // The shared files sit beside the program folder, hence the step up.
    const QString description = QStringLiteral(VELQOR_OFFICE_PROGRAM_DIR "/../share/config/soffice.cfg/modules/swriter/ui/annotation.ui");
    const bool present = QFileInfo::exists(description);
    if (!present && whyNot)
        *whyNot = QStringLiteral("LibreOffice 意外退出：文档含有批注，而本机的 LibreOffice 是无界面版（libreoffice-writer-nogui），"
                                 "缺少显示批注所需的界面文件（annotation.ui）；安装完整版 libreoffice-writer 可以避免");
    return present;
}
