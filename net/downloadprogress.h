#pragma once

#include <QString>

// "Component <current + 1> of <total>."
QString stageProgressText(int currentStage, int totalStages);

// The byte line under the download bar. The transfer layer reports an unknown
// total as -1, so any count above the total reads as "unknown".
QString byteProgressText(qint64 receivedBytes, qint64 totalBytes);
