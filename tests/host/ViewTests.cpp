/*
 * Asks the plug-in's edit controller for views and checks, without attaching them to a window,
 * which window systems, size and view types it answers for.
 */
#include "HostTestFixture.h"

#include <pluginterfaces/gui/iplugview.h>

using namespace Steinberg;

#if SMTG_OS_WINDOWS
// The foreign type belongs to the other platform, so each build also checks a window type that the
// view has to turn down.
const auto nativeWindowType = kPlatformTypeHWND, foreignWindowType = kPlatformTypeX11EmbedWindowID;
#else
const auto nativeWindowType = kPlatformTypeX11EmbedWindowID, foreignWindowType = kPlatformTypeHWND;
#endif

// The editor view as a host sees it before attaching it to a window; no display is needed.
TEST_F (QuarnHost, EditorViewIsAFixed500By400ViewForThePlatformsWindows)
{
    // owned takes over the reference that createView returns, so the view is released when the
    // test ends.
    const auto view = owned (plugin().getController()->createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->isPlatformTypeSupported (nativeWindowType), kResultTrue);
    EXPECT_EQ (view->isPlatformTypeSupported (foreignWindowType), kResultFalse);
    EXPECT_EQ (view->canResize(), kResultFalse);

    ViewRect size;
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 500);
    EXPECT_EQ (size.getHeight(), 400);
}

TEST_F (QuarnHost, OnlyTheEditorViewTypeGivesAView)
{
    EXPECT_EQ (plugin().getController()->createView ("parameters"), nullptr);
}
