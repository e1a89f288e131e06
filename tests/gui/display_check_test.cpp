/*
 * Tests how two strings decide whether a display is named, and how an address or a runtime folder
 * decides whether a session bus is there. The values are passed as arguments, so the cases run
 * without changing the process's environment. The bus cases use real folders: one holding a socket
 * named bus, one a plain file of that name, one empty.
 */
#include "platform/gtk/display_check.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/support/test_files.h"

namespace {

TEST(DisplayCheck, EitherVariableNamingADisplayIsEnough) {
    struct Case {
        const char* x11;
        const char* wayland;
        bool named;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},    {"", "", false},         {"", nullptr, false}, {":0", nullptr, true},
        {nullptr, "wayland-0", true}, {"", "wayland-0", true}, {":99", "", true},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(DisplayNamed(test.x11, test.wayland), test.named)
            << (test.x11 ? test.x11 : "(unset)") << " / " << (test.wayland ? test.wayland : "(unset)");
    }
}

TEST(DisplayCheck, ASessionBusIsThereByItsAddressOrItsSocket) {
    TempDir withSocket;
    TempDir withFile;
    TempDir empty;
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = withSocket.File("bus");
    // Strictly less, because the copy below also takes the terminating zero.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // Binding creates the socket file. Nothing listens on it, so the expected true cannot depend
    // on a connection being accepted.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    WriteBytes(withFile.File("bus"), Bytes{1});  // a file of that name is no bus

    struct Case {
        const char* address;
        std::string runtime;
        bool available;
    };
    // An address decides even beside an empty folder; an empty address counts as unset and leaves
    // the choice to the folder.
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", "", true},
        {"unix:path=/run/user/1000/bus", empty.Path(), true},
        {nullptr, withSocket.Path(), true},
        {"", withSocket.Path(), true},
        {nullptr, withFile.Path(), false},
        {nullptr, empty.Path(), false},
        {"", "", false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(SessionBusAvailable(test.address, test.runtime.empty() ? nullptr : test.runtime.c_str()),
                  test.available)
            << (test.address ? test.address : "(unset)") << " / " << test.runtime;
    }
    close(listener);
}

}  // namespace
