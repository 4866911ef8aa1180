#include "kit/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>

#include "kit/Form.h"
#include "kit/QtMessageLoop.h"
#include "kit/Text.h"

namespace kit {
namespace {

constexpr char kRequest[] = "activate\n";
constexpr char kReply[] = "ok\n";

std::string UserName() {
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QString::number(getuid());
    return user.toStdString();
}

}  // namespace

SingleInstance::SingleInstance(std::u16string className, std::u16string title, std::string phone)
    : className_(std::move(className)), title_(std::move(title)) {
    // The user's name stays readable; everything else goes through a hash so that any
    // phone path gives a valid, short socket name.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::fromStdString(phone));
    hash.addData(QByteArray(1, '\0'));
    hash.addData(ToQString(className_).toUtf8());
    hash.addData(QByteArray(1, '\0'));
    hash.addData(ToQString(title_).toUtf8());
    QString user = QString::fromStdString(UserName());
    user.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]")), QStringLiteral("_"));
    const QString file =
        "zelvanet-" + user + "-" + QString::fromLatin1(hash.result().toHex().left(24));
    // The user's runtime folder is private to the user (mode 0700): nobody else can
    // plant a listener under this name.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    serverName_ = (dir.isEmpty() ? file : QDir(dir).filePath(file)).toStdString();
}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

bool SingleInstance::ActivateRunning(int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(serverName_));
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRequest);
    socket.waitForBytesWritten(timeoutMs);
    // A live listener is the running instance even if it is too busy to answer now.
    socket.waitForReadyRead(timeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::Serve() {
    if (server_) return true;
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(serverName_);
    // Listening would replace a live instance's socket, so ask first; what does not
    // answer is a socket left behind by a crashed run.
    {
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(200)) return false;
    }
    QLocalServer::removeServer(name);
    if (!server->listen(name)) return false;
    server_ = std::move(server);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { Answer(); });
    return true;
}

void SingleInstance::Answer() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, guard] {
            if (!guard) return;
            if (!guard->canReadLine()) {
                // Nothing longer than the request is ever expected.
                if (guard->bytesAvailable() > 64) guard->abort();
                return;
            }
            const QByteArray line = guard->readLine(64);
            if (line != kRequest) {
                guard->abort();
                return;
            }
            ++activations_;
            if (QtMessageLoop* loop = QtMessageLoop::Instance())
                SetForegroundWindow(loop->FindWindow(className_, title_));
            guard->write(kReply);
            guard->flush();
            guard->disconnectFromServer();
        });
    }
}

}  // namespace kit
