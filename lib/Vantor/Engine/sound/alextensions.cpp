#include "alextensions.h"

#include <AL/al.h>
#include <AL/alc.h>

using namespace Vantor::Detail;

AlExtensions AlExtensions::probe(void* device) {
  auto* dev = static_cast<ALCdevice*>(device);
  AlExtensions ext;
  // 1.19 names AL_EXT_STATIC_BUFFER in its headers but exports no entry point for it: both must be there.
  if (alIsExtensionPresent("AL_EXT_STATIC_BUFFER"))
    ext.bufferDataStatic = reinterpret_cast<BufferDataStaticFn>(alGetProcAddress("alBufferDataStatic"));
  if (alIsExtensionPresent("AL_SOFT_callback_buffer"))
    ext.bufferCallback = reinterpret_cast<BufferCallbackSetFn>(alGetProcAddress("alBufferCallbackSOFT"));
  if (alIsExtensionPresent("AL_SOFT_events") && alcIsExtensionPresent(dev, "ALC_SOFT_reopen_device")) {
    ext.eventControl  = reinterpret_cast<EventControlFn>(alGetProcAddress("alEventControlSOFT"));
    ext.eventCallback = reinterpret_cast<EventCallbackFn>(alGetProcAddress("alEventCallbackSOFT"));
    ext.reopenDevice  = reinterpret_cast<ReopenDeviceFn>(alcGetProcAddress(dev, "alcReopenDeviceSOFT"));
    if (!ext.eventControl || !ext.eventCallback || !ext.reopenDevice)
      ext.eventControl = nullptr, ext.eventCallback = nullptr, ext.reopenDevice = nullptr;
  }
  if (alcIsExtensionPresent(dev, "ALC_SOFT_system_events")) {
    ext.systemEventControl = reinterpret_cast<SystemControlFn>(alcGetProcAddress(dev, "alcEventControlSOFT"));
    ext.systemEventCallback =
        reinterpret_cast<SystemCallbackFn>(alcGetProcAddress(dev, "alcEventCallbackSOFT"));
    if (!ext.systemEventControl || !ext.systemEventCallback)
      ext.systemEventControl = nullptr, ext.systemEventCallback = nullptr;
  }
  ext.holdOnDisconnect = alIsExtensionPresent("AL_SOFT_hold_on_disconnect") == AL_TRUE;
  ext.disconnectQuery  = alcIsExtensionPresent(dev, "ALC_EXT_disconnect") == ALC_TRUE;
  return ext;
}
