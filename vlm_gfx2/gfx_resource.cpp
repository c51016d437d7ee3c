/*
 * Adds a pixel buffer's computed byte size on construction and subtracts it on destruction, both
 * from the stored properties.
 */
#include "vlm_gfx2/gfx_resource.h"

CGfxPixelBuffer::CGfxPixelBuffer(const SGfxPixelBufferProperties& properties) : m_properties(properties)
{
    AtomicAdd64(GetPixelBufferCounter(m_properties.usage), int64_t(GetPixelBufferByteSize(m_properties)));
}

CGfxPixelBuffer::~CGfxPixelBuffer()
{
    AtomicAdd64(GetPixelBufferCounter(m_properties.usage), -int64_t(GetPixelBufferByteSize(m_properties)));
}
