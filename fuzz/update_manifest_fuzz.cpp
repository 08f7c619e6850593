// The update manifest, as served by the update host.
#include "data/update/update_manifest.h"
#include "fuzz_support.h"

using namespace varnoke;

// Input that parse refuses with UpdateFormatException is a normal outcome; any other exception
// escapes and ends the run as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const UpdateManifest m = UpdateManifest::parse(fuzz::bytes(data, size), QStringLiteral("updates.example.test"));
        // Reached only once parse has accepted the input; the results are dropped, as only a crash
        // or throw matters.
        m.isNewerThan(QStringLiteral("1.3.0+20"));
        m.notesFor(QStringLiteral("si"));
        m.package(UpdateTarget::windowsPortable);
    } catch (const UpdateFormatException&) {
    }
    return 0;
}
