#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

// One document's treatment on a thread of its own: open it through a Word session, apply every
// pair as a replace-all in order, save, quit, then report done(this) exactly once.
class Rep : public QThread
{
    Q_OBJECT
public:
    explicit Rep(QObject *parent);
    Rep(QString docPath, QVector<QPair<QString, QString>> replacePairs, QObject *parent);

    void setTask(QString docPath, QVector<QPair<QString, QString>> replacePairs);

    QString documentPath() const;
    // What went wrong with this document (empty when all went well); read after done().
    QStringList failures() const;

signals:
    void done(Rep *rep);

protected:
    void run() override;

private:
    QString docPath;
    QVector<QPair<QString, QString>> replacePairs;
    QStringList failureMessages;
};
