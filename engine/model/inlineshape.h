#pragma once

#include "automation/automationserver.h"

// Word's InlineShape: a picture inserted inline, with the size it is shown at in points.
class InlineShape : public AutomationServerObject
{
    Q_OBJECT
    Q_PROPERTY(double Width READ width)
    Q_PROPERTY(double Height READ height)
    Q_PROPERTY(int Type READ type)
public:
    InlineShape(double width, double height) : m_width(width), m_height(height) {}

    double width() const { return m_width; }
    double height() const { return m_height; }
    int type() const { return 3; }  // wdInlineShapePicture

private:
    double m_width;
    double m_height;
};
