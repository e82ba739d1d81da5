#include "HostTestFixture.h"

#include <pluginterfaces/gui/iplugview.h>

using namespace Steinberg;

// The editor view as a host sees it before attaching it to a window; no display is needed.
TEST_F (QuarnHost, EditorViewIsAFixed500By400ViewForX11)
{
    const auto view = owned (plugin().getController()->createView (Vst::ViewType::kEditor));
    ASSERT_NE (view, nullptr);

    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultFalse);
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
