#pragma once

#include <QString>

#include <functional>

class QWidget;
class TConfig;

// The recycle run on an inventory page that the browser shows: reads the page, lets the
// player pick items, then requests the recycle link of each picked item, pausing CubeDelay
// milliseconds (200 to 5000) between two requests. siteRoot is the site base URL without its
// final "/". The pauses handle events, so commands can arrive in the middle of a run; while
// a run is active a second one is not started.
void RunCubeRecycling(QWidget* owner, TConfig& config, const QString& pageText,
                      const QString& siteRoot, const std::function<void(const QString&)>& navigate,
                      const std::function<void()>& focusPageWindow);

// True from the start of a run to its end, so the caller can leave the browser alone meanwhile.
bool CubeRecyclingActive();

// Ends the run going on (if any) before its next request: its dialog is cancelled, its pause
// cut short. For the owner's close, which must not wait for the remaining pauses.
void StopCubeRecycling();
