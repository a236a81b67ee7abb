// Commands that change only the current layer's pixels are painted from the layers below and above it
// kept by idle time, and the view then shows the same pixels as composing every layer again; a command
// that changes another layer makes the view compose everything.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/dorndoc.h"
#include "document/temp_folder.h"
#include "engine/compose_view.h"
#include "engine/plaxon.h"
#include "shell/dornview.h"
#include "tests/support/fake_host.h"
#include "tests/ui/image_compare.h"

namespace {

// Passes the document's repaint requests on to the view, as the program's host does.
class ViewHost : public FakeHost {
  public:
    // Not owned, and null while no view exists. MakeView sets it; MakeScene and TearDown clear it
    // before destroying the view, so no request reaches a dead one.
    CDornView* view = nullptr;
    void InvalidateView(const CDornDoc& doc, bool erase) override {
        FakeHost::InvalidateView(doc, erase);
        if (view) {
            // This request does not say which layer changed, so the view must distrust them all
            // before it repaints.
            view->LayersMayHaveChanged();
            view->viewport()->update();
        }
    }
    void UpdateAllViews(const CDornDoc& doc, int hint) override {
        FakeHost::UpdateAllViews(doc, hint);
        // The hint goes on unchanged: kHintCurrentLayer is what lets the view paint from its kept
        // planes.
        if (view) view->OnUpdate(hint);
    }
};

// The tests call MakeScene, MakeView and Idle in that order, run a command, then compare two
// grabs: one as the view chose to paint it, one after every layer was declared changed. The
// composer's row counters tell which way the first was painted.
class ViewLayerHint : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        SetInstanceTempFolder(tmp.path().toStdString());
    }
    void TearDown() override {
        host.view = nullptr;
        view.reset();
        doc.reset();
        SetInstanceTempFolder("");
    }

    // A 41 x 27 picture: an opaque patterned base, a current layer with a patch, and above it a
    // half-transparent multiplied layer and a partly transparent normal one at layer opacity.
    void MakeScene() {
        // The old view points at the old document, so it is detached and destroyed before the
        // document is replaced.
        host.view = nullptr;
        view.reset();
        doc = std::make_unique<CDornDoc>(&host);
        ASSERT_TRUE(doc->CreateBlankImage(41, 27, 24, 0));
        layers.assign(1, doc->m_nHeadLayer);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(doc->AddLayer(layers.back()));
            // The new layer's slot is read from the chain instead of being assumed to follow the
            // last number.
            layers.push_back(doc->m_Layers.rec[layers.back()].nNext);
        }
        // The casts wrap on purpose: at x = 40, 40 * 7 = 280 is stored as 24. Alpha 255 everywhere
        // keeps the backdrop from showing through.
        Fill(layers[0], 0, 0, 41, 27, [](int x, int y) {
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 7),
                                               static_cast<std::uint8_t>(y * 11),
                                               static_cast<std::uint8_t>(x * y), 255};
        });
        Fill(layers[1], 4, 3, 30, 20, [](int x, int y) {
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(200 - x), 90,
                                               static_cast<std::uint8_t>(y * 9), 255};
        });
        Fill(layers[2], 10, 5, 38, 25, [](int x, int) {
            return std::array<std::uint8_t, 4>{200, static_cast<std::uint8_t>(100 + x), 50, 160};
        });
        doc->m_Layers.rec[layers[2]].nBlend = 2;
        Fill(layers[3], 0, 10, 41, 18, [](int x, int y) {
            return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 5), 30, 240,
                                               static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : 90)};
        });
        doc->m_Layers.rec[layers[3]].nTransparency = 70;
        host.values.m_nGridGap = -1;
        // -1 means no zoom anchor, so the geometry update does not centre on a point.
        doc->m_ToolState[19] = -1;
        // With one layer below and two above, both kept planes have something to hold.
        doc->m_nCurLayer = layers[1];
        // Done after the fills, since the "preview restarted" case brings the current layer back
        // from its snapshot.
        for (int slot : layers) doc->StoreCommittedSnapshot(slot);
    }

    // Writes the half-open rectangle x0..x1-1, y0..y1-1 and leaves the rest of the layer as it
    // was. Colour rows are nRowSize bytes apart with 3 bytes a pixel, while the transparency plane
    // has nWidth bytes a row, so the two offsets are computed separately.
    template <class F>
    void Fill(int slot, int x0, int y0, int x1, int y1, F colour) {
        LayerRecord& r = doc->m_Layers.rec[slot];
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const auto c = colour(x, y);
                std::uint8_t* p = r.pBits + static_cast<std::size_t>(y) * r.nRowSize + 3 * x;
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                r.pTrans[static_cast<std::size_t>(y) * r.nWidth + x] = c[3];
            }
    }

    // The view is registered with the host before it is shown. The zoom is set afterwards, and the
    // geometry hint makes the view lay itself out for it.
    void MakeView(float zoom) {
        view = std::make_unique<CDornView>(doc.get(), nullptr);
        host.view = view.get();
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(150, 110);
        view->show();
        QApplication::processEvents();
        doc->m_fZoom = zoom;
        view->OnUpdate(kHintGeometry);
        view->SetScrollPosition(3, 2);
    }

    QImage Grab() { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Paints, then lets idle time keep the canvas and the planes around the current layer.
    void Idle() {
        Grab();
        // The limit turns idle work that never finishes into a failure instead of a hang. The
        // assertion leaves only this helper, not the calling test.
        int steps = 0;
        while (view->OnIdleCompose()) ASSERT_LT(++steps, 100);
    }

    QTemporaryDir tmp;
    ViewHost host;
    std::unique_ptr<CDornDoc> doc;
    std::unique_ptr<CDornView> view;
    // Slot numbers from the bottom layer to the top one, which need not equal their positions.
    std::vector<int> layers;
};

TEST_F(ViewLayerHint, CommandsOnTheCurrentLayerArePaintedFromTheKeptPlanes) {
    struct Case {
        const char* name;
        std::function<void(CDornDoc&)> run;
    };
    // The commands run one after another on the same scene, each starting from the result of the
    // one before; only a new zoom rebuilds it.
    const Case cases[] = {
        {"filter", [](CDornDoc& d) { EXPECT_TRUE(d.ApplyBlur(3)); }},
        {"colour adjustment", [](CDornDoc& d) { EXPECT_TRUE(d.ApplyColorAdjust(40, -30, 20)); }},
        {"brightness and contrast", [](CDornDoc& d) { d.ApplyBrightnessContrast(-30, 40); }},
        {"grey", [](CDornDoc& d) { d.DesaturateLayer(-1); }},
        {"mirror of the layer", [](CDornDoc& d) { d.OnLayerFlipHorizontal(); }},
        {"preview restarted", [](CDornDoc& d) { d.RestoreCommittedSnapshot(true, d.m_nCurLayer); }},
    };
    for (const float zoom : {0.5f, 1.0f, 3.0f}) {
        MakeScene();
        MakeView(zoom);
        Idle();
        ASSERT_TRUE(doc->m_pImage->pViewComposer->KeepsPlanes()) << zoom;
        for (const Case& c : cases) {
            // Drops the earlier requests, so the count below belongs to this command.
            host.Clear();
            c.run(*doc);
            EXPECT_GE(host.Count("UpdateAllViews " + std::to_string(kHintCurrentLayer)), 1) << c.name;
            const QImage shot = Grab();
            // Read before the next grab, because the counter describes the latest paint. Without
            // this check equal pictures would prove little: a full composition would match as
            // well.
            EXPECT_GT(doc->m_pImage->pViewComposer->LastRowsFromPlanes(), 0) << c.name << " at " << zoom;
            view->LayersMayHaveChanged();
            EXPECT_EQ(FirstDifference(shot, Grab()), "") << c.name << " at " << zoom;
            // The full composition was forced by distrusting all layers, so the planes are built
            // again for the next command.
            Idle();
        }
    }
}

TEST_F(ViewLayerHint, ACommandOnAnotherLayerComposesEveryLayer) {
    struct Case {
        const char* name;
        std::function<void(CDornDoc&, int other)> run;
    };
    const Case cases[] = {
        {"grey of a layer above", [](CDornDoc& d, int other) { d.DesaturateLayer(other); }},
        {"black and white of every layer", [](CDornDoc& d, int) { EXPECT_TRUE(d.ApplyThreshold(120, 2)); }},
    };
    // Each command gets a fresh scene with its planes kept, so zero rows from planes means they
    // were refused, not that there were none.
    for (const Case& c : cases) {
        MakeScene();
        MakeView(2.0f);
        Idle();
        ASSERT_TRUE(doc->m_pImage->pViewComposer->KeepsPlanes());
        // The top layer is passed while layers[1] is current; the threshold command ignores the
        // argument.
        c.run(*doc, layers[3]);
        const QImage shot = Grab();
        EXPECT_EQ(doc->m_pImage->pViewComposer->LastRowsFromPlanes(), 0) << c.name;
        view->LayersMayHaveChanged();
        EXPECT_EQ(FirstDifference(shot, Grab()), "") << c.name;
    }
}

}  // namespace
