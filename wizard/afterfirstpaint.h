#pragma once

#include <functional>

class QWidget;

// Runs `work` once, in the event loop's turn after the widget was first
// painted: work that can wait does not delay the first picture.
void runAfterFirstPaint(QWidget *widget, std::function<void()> work);
