#pragma once

// Which thread owns the OpenGL context. Exactly one thread calls OpenGL (the GUI thread in the
// viewer, the rendering thread in the command-line tool); it claims the role when it makes its
// context current. Code that may run elsewhere (texture loading on the chunk build worker, a mesh
// released off that thread) asks here and leaves its GL work to that thread.
namespace GLThread {

// `context` names the context now current on the calling thread (any value unique among the
// live contexts); Release says the thread's context is gone.
void Claim(const void* context);
void Release();
bool IsCurrent();
// Changes whenever the GL thread's current context is another one or goes. A GL object kept for
// every draw (outside any owner that goes with its context) belongs to the context it was made
// in: under another epoch its name means nothing, or another object.
unsigned ContextEpoch();

// Which context is current on the GL thread: a number each context gets when first claimed and
// keeps until it is released (one made later at the same address gets another); 0 for none. A GL
// object's name means that object only in the context it was made in.
unsigned long long ContextId();

// Releases GL objects now on the GL thread, or queues them for it.
void DeleteTexture(unsigned int name);
// A buffer made in the context `madeIn` (ContextId) is deleted there: now if it is current, else
// when it is next (on any thread's call, queued for the GL thread), never in another; nothing is
// left to delete once that context is released.
void DeleteBuffer(unsigned int name, unsigned long long madeIn);
// GL thread only: deletes what other threads queued for the current context. Cheap when nothing
// is queued.
void RunDeferredDeletions();

}  // namespace GLThread
