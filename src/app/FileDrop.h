#pragma once

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

/// Takes drags of URLs (files) on the widget it watches and hands a drop's URLs to `onDrop`, which returns
/// whether it took them. Drags without URLs (plain text, pictures) are left to the widgets.
class FileDropFilter : public QObject {
public:
    FileDropFilter(QObject *parent, std::function<bool(const QList<QUrl> &)> onDrop);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<bool(const QList<QUrl> &)> onDrop;
};
