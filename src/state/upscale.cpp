/*
 * Works out how many device pixels a game pixel takes and keeps the result in the store next to
 * the request it came from. A new window size arrives as an action carrying a whole request;
 * changed display settings are caught by a listener, which rebuilds the last request and
 * dispatches that same action. Both ways end in computeUpscale.
 */
#include "state/upscale.hpp"

#include "state/game_slices.hpp"
#include "state/store.hpp"

#include <algorithm>
#include <cmath>

namespace vrw::state {

namespace {

UpscaleRequest requestForSettings(UpscaleRequest request, const UserSettings& settings) {
  const auto e = effectiveSettings(settings, request.deviceType);
  request.emulatedResolutionName = e.emulatedResolution;
  request.maximumCanvasUpscale =
      maximumEngineUpscale(settings.displaySettings.crtFilter.value_or(false));
  return request;
}

void applyRequest(UpscaleSlice& slice, const UpscaleRequest& request) {
  slice.request = request;
  slice.upscale = computeUpscale(request);
}

} // namespace

double maximumEngineUpscale(bool crtFilter) { return crtFilter ? 6 : 8; }

Upscale computeUpscale(const UpscaleRequest& request) {
  const auto& res = resolutionInfo(request.emulatedResolutionName);
  Upscale u;
  Size2 area = request.renderAreaSize;
  // Phones and tablets held upright still get a landscape game, turned a quarter.
  if (request.deviceType != "desktop" && area.y > area.x) {
    std::swap(area.x, area.y);
    u.rotate90 = true;
  }
  const double ratio = request.devicePixelRatio;
  const Size2 device{area.x * ratio, area.y * ratio};
  // The largest whole scale at which the emulated screen fits, but at least 1 in a window too
  // small for it. At 2560 x 1920 with ratio 1 and 256 x 192 it is 10; a cap of 8 then gives an
  // engine upscale of 8, a cssUpscale of 1.25 and a canvas of 2048 x 1536.
  const double whole =
      std::max(std::floor(std::min(device.x / res.width, device.y / res.height)), 1.0);
  u.gameEngineUpscale = std::min(request.maximumCanvasUpscale, whole);
  u.cssUpscale = whole / u.gameEngineUpscale / ratio;
  u.gameEngineScreenSize = {std::floor(device.x / whole), std::floor(device.y / whole)};
  u.canvasSize = {std::ceil(area.x / u.cssUpscale), std::ceil(area.y / u.cssUpscale)};
  return u;
}

UpscaleSlice initialUpscaleSlice(const std::string& deviceType) {
  UpscaleRequest request;
  request.deviceType = deviceType;
  UpscaleSlice slice;
  applyRequest(slice, requestForSettings(request, UserSettings{}));
  return slice;
}

Action upscaleToWindow(UpscaleRequest request) {
  return {actionTypes::upscaleToWindow, std::move(request)};
}

void addUpscaleReducers(Store& store) {
  store.addReducer<UpscaleSlice>(
      actionTypes::upscaleToWindow, &AppState::upscale,
      [](UpscaleSlice& s, const Action& a) { applyRequest(s, a.get<UpscaleRequest>()); });
  store.addReducer<UpscaleSlice>(actionTypes::clearAllData, &AppState::upscale,
                                 [](UpscaleSlice& s, const Action&) {
                                   // Window size, pixel ratio and device type survive the
                                   // clearing.
                                   applyRequest(s, requestForSettings(s.request, UserSettings{}));
                                 });
  // The display settings decide the resolution and the largest engine upscale; they change
  // through settings actions, restoring and clearing alike.
  auto last = std::make_shared<SlicePtr<UserSettingsSlice>>(store.state().userSettings);
  store.listen(ActionMatch::any(), [last](const Action&, Store& s) {
    const auto now = s.state().userSettings;
    if (now == *last) {
      return;
    }
    // Compare before last moves on, and move it before dispatching: the nested dispatch comes back
    // to this listener, which must then find nothing new or it would dispatch without end.
    const bool displayChanged =
        now->userSettings.displaySettings != (*last)->userSettings.displaySettings;
    *last = now;
    if (displayChanged) {
      s.dispatch(
          upscaleToWindow(requestForSettings(s.state().upscale->request, now->userSettings)));
    }
  });
}

} // namespace vrw::state
