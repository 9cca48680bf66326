#pragma once

// A header of the lower library itself.
int Lower();
