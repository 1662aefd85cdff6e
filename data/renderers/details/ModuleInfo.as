ModuleInfo GetInfo() {
    return ModuleInfo("Flat blocks, fittings and liquids", "details", "Cubiscope", "1.0", "base");
}
