ModuleInfo GetInfo() {
    return ModuleInfo("Later blocks", "later", "Cubiscope", "1.0", "base");
}
