// Placeholder so that a subsystem library with no sources yet still builds.
namespace kx_empty_unit {}
