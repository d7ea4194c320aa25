#pragma once

// Call before the application object is made. The browser engine's sandbox cannot run for
// the superuser (containers, CI); it is switched off then and only then.
void PrepareBrowserEngine();
