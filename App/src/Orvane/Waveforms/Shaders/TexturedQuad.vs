// Every waveform program draws a textured quad: the position goes through
// the render state's matrix, the texture coordinate straight to the fragment.
attribute highp vec4 vertexPosition;
attribute highp vec2 vertexTexCoord;
uniform highp mat4 matrix;
varying highp vec2 texCoord;

void main()
{
    texCoord = vertexTexCoord;
    gl_Position = matrix * vertexPosition;
}
