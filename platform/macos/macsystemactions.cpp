// The macOS interfaces: Core Foundation for the application bundle, osascript
// for the administrator prompt and for the login window's restart event.
// Built only for macOS.
#include "platform/systemactions.h"

#include "osascript.h"
#include "packagetype.h"
#include "platform/posix/processspawn.h"
#include "platform/posix/reapedrun.h"
#include "platform/privilegedrun.h"

#include <CoreFoundation/CoreFoundation.h>

namespace {

// Asked before the application object exists: none of this needs one.
QUrl mainBundleUrl()
{
    // Got, not copied: the main bundle is not ours to release.
    CFBundleRef bundle = CFBundleGetMainBundle();
    if (!bundle)
        return QUrl();
    UInt32 packageType = 0;
    CFBundleGetPackageInfo(bundle, &packageType, nullptr);
    if (!isApplicationPackageType(packageType))
        return QUrl();
    CFURLRef bundleUrl = CFBundleCopyBundleURL(bundle);
    if (!bundleUrl)
        return QUrl();
    // Whole, in case the bundle's URL is relative to a base.
    CFURLRef absoluteUrl = CFURLCopyAbsoluteURL(bundleUrl);
    CFRelease(bundleUrl);
    if (!absoluteUrl)
        return QUrl();
    const QUrl url = QUrl::fromCFURL(absoluteUrl);
    CFRelease(absoluteUrl);
    return url;
}

class MacSystemActions : public SystemActions
{
public:
    QUrl applicationBundleUrl() const override { return mainBundleUrl(); }

    PrivilegedRun *runWithAdministratorPrivileges(const QString &command, QObject *parent) override
    {
        return startReapedRun(osascriptRunArguments(command), osascriptRunEnd, parent);
    }

    // The installer closes right after asking: nobody is left to reap it.
    bool requestSystemRestart() override { return spawnProcess(osascriptRestartArguments()).has_value(); }
};

} // namespace

std::unique_ptr<SystemActions> createSystemActions()
{
    return std::make_unique<MacSystemActions>();
}
