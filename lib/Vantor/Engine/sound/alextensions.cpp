/*
 * Finds out which optional OpenAL features can be used, asking for each extension by name before
 * looking up its functions. Context extensions go through the al calls, which answer for the
 * current context, device extensions through the alc calls with the device. Functions that are
 * useful only together are cleared together, so one non-null member vouches for its group.
 */
#include "alextensions.h"

#include "openal.h"

using namespace Vantor::Detail;

AlExtensions AlExtensions::probe(void* device) {
  const OpenAl& al = OpenAl::get();
  auto* dev        = static_cast<ALCdevice*>(device);
  AlExtensions ext;
  // 1.19 names AL_EXT_STATIC_BUFFER in its headers but exports no entry point for it: both must be there.
  if (al.alIsExtensionPresent("AL_EXT_STATIC_BUFFER"))
    ext.bufferDataStatic = reinterpret_cast<BufferDataStaticFn>(al.alGetProcAddress("alBufferDataStatic"));
  // AlStream chooses its path by this pointer alone, so a null lookup leaves it on the refilled
  // queue.
  if (al.alIsExtensionPresent("AL_SOFT_callback_buffer"))
    ext.bufferCallback = reinterpret_cast<BufferCallbackSetFn>(al.alGetProcAddress("alBufferCallbackSOFT"));
  if (al.alIsExtensionPresent("AL_SOFT_events") && al.alcIsExtensionPresent(dev, "ALC_SOFT_reopen_device")) {
    ext.eventControl  = reinterpret_cast<EventControlFn>(al.alGetProcAddress("alEventControlSOFT"));
    ext.eventCallback = reinterpret_cast<EventCallbackFn>(al.alGetProcAddress("alEventCallbackSOFT"));
    ext.reopenDevice  = reinterpret_cast<ReopenDeviceFn>(al.alcGetProcAddress(dev, "alcReopenDeviceSOFT"));
    if (!ext.eventControl || !ext.eventCallback || !ext.reopenDevice)
      ext.eventControl = nullptr, ext.eventCallback = nullptr, ext.reopenDevice = nullptr;
  }
  // Independent of the group above: these two can be set while reopenDevice is null.
  if (al.alcIsExtensionPresent(dev, "ALC_SOFT_system_events")) {
    ext.systemEventControl =
        reinterpret_cast<SystemControlFn>(al.alcGetProcAddress(dev, "alcEventControlSOFT"));
    ext.systemEventCallback =
        reinterpret_cast<SystemCallbackFn>(al.alcGetProcAddress(dev, "alcEventCallbackSOFT"));
    if (!ext.systemEventControl || !ext.systemEventCallback)
      ext.systemEventControl = nullptr, ext.systemEventCallback = nullptr;
  }
  ext.holdOnDisconnect = al.alIsExtensionPresent("AL_SOFT_hold_on_disconnect") == AL_TRUE;
  ext.disconnectQuery  = al.alcIsExtensionPresent(dev, "ALC_EXT_disconnect") == ALC_TRUE;
  return ext;
}
