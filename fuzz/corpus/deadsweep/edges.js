var xvar xva; var xva; xvar;
// function foo
function foo() { '}' }
foo();
var s = '\var x=1;'(;
var a = 1, c = 'var b = 1
';
