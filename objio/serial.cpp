// Texts of the serial error codes.
#include "objio/serial.h"

// Answers from a switch on the code with string literals, so the returned pointer stays valid for
// the whole program and is never freed by the caller.
const char* Serial::ErrorText(int16_t code) {
    switch (code) {
    // Status answers 0 when nothing is pending and no line error counter has moved.
    case 0: return "No error";
    // One code covers every kind of line error, so a caller that needs to know which one asks the
    // port's SerialLineStatus.
    case 1: return "Parity, framing, line break or buffer overrun error";
    case 2: return "Error setting up break condition";
    case 3: return "Couldn't open port";
    case 4: return "Couldn't close port";
    case 5: return "Flow control could not be set";
    case 6: return "Attempt to change read only line";
    case 7: return "Internal error";
    case 8: return "System call failed";
    case 9: return "Error during write operation";
    case 10: return "Error during read operation";
    case 11: return "A memory allocation failed";
    case 12: return "Port is already open";
    case 13: return "Unsupported port";
    case 14: return "Unsupported baudrate setting";
    case 15: return "Unsupported parity setting";
    case 16: return "Unsupported stopbit setting";
    case 17: return "Unsupported wordlength setting";
    case 18: return "Device driver not installed";
    case 19: return "This device driver is not supported";
    case 20: return "The driver had a general failure";
    case 21: return "This board number is not installed";
    case 22: return "The user has selected to abort";
    case 23: return "Timeout while waiting for reply from modem";
    case 24: return "This board has already been configured";
    case 25: return "An error occured using DOS extender API";
    case 26: return "This IRQ is already used by another comm port";
    case 27: return "Tried to hook more than the allowed IRQs";
    case 28: return "A error occured using the NASI interface";
    case 29: return "NASI.EXE or NASI.DLL was not setup properly";
    case 30: return "Unable to connect to a modem on a NASI server";
    case 31: return "Win 32s thunking layer failed to initialize";
    // SerialGreenLeaf's port reports this once after a Write that could neither send nor queue all
    // of its bytes.
    case 32: return "Buffer was full";
    case 34: return "No carrier detected";
    case 35: return "No dial tone detected";
    case 36: return "Busy";
    case 37: return "No answer";
    case 99: return "Unknown error reported from lower layer";
    // Unlisted codes, such as 33, 38 to 98, anything above 99 and negative values, give an empty
    // string rather than null, so the result can always be printed.
    default: return "";
    }
}
