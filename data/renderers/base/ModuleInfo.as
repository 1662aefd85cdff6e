ModuleInfo GetInfo() {
    return ModuleInfo("Full blocks", "base", "Cubiscope", "1.0", "");
}
