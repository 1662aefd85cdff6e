ModuleInfo GetInfo() {
    return ModuleInfo("Plants", "plants", "Cubiscope", "1.0", "base");
}
