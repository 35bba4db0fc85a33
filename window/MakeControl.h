#pragma once
// Creates a control of a form with its component name as object name, at its place.
#include <QString>
#include <QWidget>

template <typename W>
W* Make(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}
