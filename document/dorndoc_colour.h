// Included inside class CDornDoc (document/dorndoc.h); do not include elsewhere.
// Colour commands: grey scale, depth conversions, automatic colour, the adjustment dialogs with their
// preview operations, the channel split, the layer shadow and the photo frame.
public:
// ---- commands ---------------------------------------------------------------------------------------
// Every layer in grey ("그레이스케일 변환"); text layers get a grey text colour.
void OnGrayscale();
// The current layer in grey ("레이어 채도 감소").
void OnLayerDesaturate();
// An indexed canvas becomes 24-bit, every layer converted ("RGB 컬러영상으로 변환"); nothing on a
// true-colour canvas. Also run when a picture with an indexed canvas is opened (then without a step and
// not stoppable); Esc during the command leaves every layer, the palette and the selection as they were.
void OnConvertToRgb();
// A true-colour canvas becomes 8-bit with a 256-colour palette made from the bottom layer, every layer
// converted; no history step. Nothing on an indexed canvas. Esc while the palette is counted or the layers
// are converted leaves the document as it was.
void OnConvertTo8Bit();
// Automatic per-channel levels of the current layer ("자동 색상 조정").
virtual void OnAutoColor();
// The adjustment dialogs ("명도·대비 조절", "색상조정", "색상조정"): previews start from the committed
// state, OK keeps the last preview and records it, Cancel restores the committed state.
virtual void OnBrightnessContrast();
virtual void OnRgbAdjust();
virtual void OnPixelDistribution();
// The channel dialog over red, green and blue planes of the current layer; nothing recorded.
void OnSplitRgb();
// The shadow dialog; OK builds or clears the shadow plane ("레이어효과(그림자)").
void OnLayerEffect();
// Switches the current layer's shadow off (its plane stays); no history step.
void OnRemoveLayerEffect();
// The photo-frame dialog over the "[ImgFrame]" layer ("사진틀 넣기").
void OnInsertPhotoFrame();

// ---- operations of the dialogs and of other commands ---------------------------------------------------
// Grey of one layer (-1: current); a text layer's text colour becomes the mean of its three bytes. The
// layer is then kept in snapshot A.
void DesaturateLayer(int layer);
// Levels of the current layer on `channel` (0 all, 1 red, 2 green, 3 blue) from low to high (low -1:
// automatic), with the step "자동 색상 조정". False without a current layer.
bool ApplyAutoColor(int channel, int low, int high);
// Brightness and contrast (-255..255) of the current layer, remembered in m_nFilterParam; no step.
void ApplyBrightnessContrast(int brightness, int contrast);
// Red, green and blue offsets on the current layer; false (with the message) on a text layer.
bool ApplyColorAdjust(int red, int green, int blue);
// The RGB and HSL previews of the colour dialog: both start from the committed state.
void AdjustColorRgb(int a, int b, int c);
void AdjustColorHsl(int a, int b, int c);
// Opens the shadow dialog again when the current layer has the shadow on (the layers panel).
void ReopenLayerEffect();
// The photo-frame preview: the "[ImgFrame]" layer (added above the current one when there is none) gets
// a frame of `style` (0..3) and `thickness` in the two colours (COLORREF).
void ApplyPhotoFrame(COLORREF mainColour, COLORREF secondColour, int style, int thickness);

private:
// Shows the text-layer message and returns true when the current layer is a text layer.
bool RefuseTextLayer();
// The common body of the three adjustment dialogs.
void RunAdjustDialog(int commandId, int dialogId, std::string_view historyName);
// Whether the photo-frame layer of the running dialog was added by it (Cancel then removes it).
bool m_bFrameAddedByDialog = false;

public:
