#pragma once

// Under a file-size limit (ulimit -f) a write past it raises SIGXFSZ, which ends the program
// by default and takes every count it has not written yet with it. Ignored, the write fails
// instead, and the writer refuses it as "Unable to write to ..." with the file left as it was.
// Called once at start, before anything is written.
void RefuseWritesPastFileSizeLimit();
