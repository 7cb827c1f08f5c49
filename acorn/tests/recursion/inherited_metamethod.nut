// error: stack overflow
class B { function _inherited(attributes) { class D extends this {} } }
class C extends B {}
