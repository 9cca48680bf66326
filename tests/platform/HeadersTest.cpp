// Every public header compiles on its own.
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Failure.h"
#include "platform/Files.h"
#include "platform/Keyring.h"
#include "platform/MainLoop.h"
#include "platform/Plist.h"
#include "platform/Resources.h"
