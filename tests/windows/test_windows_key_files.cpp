// SPDX-License-Identifier: GPL-3.0-or-later
// A file of keys in the clear as the atomic writer leaves it on Windows, its ACL read back: the
// user, who owns it, and none but SYSTEM and the administrators besides, nothing handed down by
// the folder, whether the file is new or replaces one that everyone could read; any other file
// keeps the ACL it had. Wine keeps no ACL of its own but maps it to the file's mode and back
// (SYSTEM and the owner from the owner's bits, everyone from the others'), so under wine the
// entries read back are those of the mode the ACL set.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <vector>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include "cards/atomic_file.h"
#include "os/private_file.h"

using namespace vessaro;

namespace {

const wchar_t* Wide(const QString& text) {
    return reinterpret_cast<const wchar_t*>(text.utf16());
}

QString SidText(PSID sid) {
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("<no SID>");
    const QString result = QString::fromWCharArray(text);
    LocalFree(text);
    return result;
}

// The SID of the user the test runs as.
QString UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool got = size && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return got ? SidText(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid) : QString();
}

// The file's ACL as the system gives it back: its owner, and each entry as "allow|other SID mask",
// " inherited" after one the folder handed down.
struct Acl {
    bool read = false;
    QString owner;
    QStringList entries;
};

Acl ReadAcl(const QString& path) {
    Acl acl;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Wide(QDir::toNativeSeparators(path)), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return acl;
    const std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, &LocalFree);
    if (!dacl || !owner)
        return acl;
    acl.read = true;
    acl.owner = SidText(owner);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            acl.read = false;
            return acl;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        // Allowed and denied entries share their layout: the mask, then the SID.
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        acl.entries << QStringLiteral("%1 %2 %3%4")
                           .arg(header->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow" : "other")
                           .arg(SidText(const_cast<DWORD*>(&allowed->SidStart)))
                           .arg(allowed->Mask, 0, 16)
                           .arg(header->AceFlags & INHERITED_ACE ? " inherited" : "");
    }
    return acl;
}

// An ACL that lets everyone read and change the file, as a share or a careless copy leaves one.
bool LetEveryoneIn(const QString& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    const BOOL set = SetFileSecurityW(Wide(QDir::toNativeSeparators(path)),
                                      DACL_SECURITY_INFORMATION, descriptor);
    LocalFree(descriptor);
    return set;
}

QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestWindowsKeyFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY(scratch_.isValid());
        user_ = UserSid();
        QVERIFY(!user_.isEmpty());
    }

    void aKeysFileIsTheOwnersAndTheAdministratorsAlone_data() {
        QTest::addColumn<bool>("replaces");
        QTest::newRow("new") << false;
        QTest::newRow("over a file everyone may read") << true;
    }

    void aKeysFileIsTheOwnersAndTheAdministratorsAlone() {
        QFETCH(bool, replaces);
        const QString path = scratch_.filePath(QStringLiteral("卡片 密码 %1.keys").arg(++files_));
        if (replaces) {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("A0A1A2A3A4A5\n");
            old.close();
            QVERIFY(LetEveryoneIn(path));
            QVERIFY(ReadAcl(path).entries.join(' ').contains(QStringLiteral(" S-1-1-0 ")));
        }
        const auto failed = cards::WriteFileAtomically(path.toStdString(), "FFFFFFFFFFFF\n",
                                                       cards::NewFileAccess::OwnerOnly);
        QVERIFY(!failed);
        QCOMPARE(Read(path), QByteArray("FFFFFFFFFFFF\n"));
        const Acl acl = ReadAcl(path);
        QVERIFY(acl.read);
        QCOMPARE(acl.owner, user_);
        const QString full = QString::number(FILE_ALL_ACCESS, 16);
        QVERIFY2(acl.entries.contains("allow " + user_ + " " + full),
                 qPrintable(acl.entries.join('|')));
        // Besides the user, only SYSTEM and the administrators.
        const QStringList allowed = {user_, QStringLiteral("S-1-5-18"),
                                     QStringLiteral("S-1-5-32-544")};
        for (const QString& entry : acl.entries) {
            QVERIFY2(allowed.contains(entry.section(' ', 1, 1)), qPrintable(entry));
            QVERIFY2(entry.startsWith("allow ") && !entry.endsWith(" inherited"),
                     qPrintable(entry));
        }
        // The master key's own check finds none but the owner, SYSTEM and the administrators.
        QCOMPARE(os::ReadPrivateFile(path.toStdString(), 64).others, os::OthersAccess::No);
        QCOMPARE(QDir(scratch_.path()).entryList(QDir::Files | QDir::Hidden).size(), files_);
    }

    // A dump is no secret: written over a file everyone may read, everyone still may.
    void anyOtherFileKeepsItsAcl() {
        const QString path = scratch_.filePath(QStringLiteral("card %1.bin").arg(++files_));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        QVERIFY(LetEveryoneIn(path));
        QVERIFY(!cards::WriteFileAtomically(path.toStdString(), std::string(1024, '\0')));
        QCOMPARE(Read(path), QByteArray(1024, '\0'));
        QVERIFY2(ReadAcl(path).entries.join('|').contains(QStringLiteral(" S-1-1-0 ")),
                 qPrintable(ReadAcl(path).entries.join('|')));
        QCOMPARE(os::ReadPrivateFile(path.toStdString(), 64).others, os::OthersAccess::Yes);
    }

private:
    QTemporaryDir scratch_;
    QString user_;
    int files_ = 0;
};

QTEST_GUILESS_MAIN(TestWindowsKeyFiles)
#include "test_windows_key_files.moc"
