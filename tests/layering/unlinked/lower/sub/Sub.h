#pragma once

// A header of a library in a subfolder of the lower one, which the upper library does not link.
int Sub();
