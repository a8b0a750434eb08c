// Placeholder translation unit for a subsystem library that has no sources yet.
namespace { [[maybe_unused]] int kestor_empty_unit = 0; }
